ifeq (a,b)
  include sub/b.mk  
include $(TOOLS)/c.mk
include two.mk three.mk
includea.mk
endif
