include a.mk
 - include b.mk
	-include  c.mk 
 include d.mk
x include e.mk
includex.mk
include $(X)/f.mk
--include g.mk
include h.mk include i.mk