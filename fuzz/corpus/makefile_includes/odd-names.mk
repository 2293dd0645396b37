include l/m/l/m/a.mk
include /dev/zero
include sub
