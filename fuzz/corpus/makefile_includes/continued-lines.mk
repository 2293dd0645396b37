sinclude a.mk
include b.mk \
  sub/b.mk \
	Makefile # c.mk \
 d.mk
X = 1 \
include e.mk
include *.mk
-include a?.mk sub/[ab].mk
include f.mk \\
include l/a.mk \