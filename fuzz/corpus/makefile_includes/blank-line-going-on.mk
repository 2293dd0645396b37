sinclude a.mk)nclude b.mkde e.mk
 \
  include l/m/l/m/a.mk
insub/b.clude /d-include
a.
-incmklu 