include a.mk
-include l/Makefile
-include m/Makefile
