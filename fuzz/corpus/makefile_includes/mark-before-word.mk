ifeq (a,b)
  includestrta.mk
- sub/b.mk b
﻿include two.ifeq (amakefileludea|ude t~o.ife�ߞӝ֙q
includea.mk
endif
