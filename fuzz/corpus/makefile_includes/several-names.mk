include a.mk  b.mk	c.mk # d.mk $(X)
-include e.mk#f.mk
  include	g.mk
include h.mk  i.mk\
 j.mk
