ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)
include $(ZV_TOOLS_DIR)/make/start.mk
-include ${ZV_TOOLS_DIR}/make/rules.mk
COMMON = a.mk
include $(COMMON) sub/b.mk
include $(ZV_TOOLS_DIR)/make/$(X).mk
