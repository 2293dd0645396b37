M
1AB=PA:SP_DEFINES:=2
ifdefined:=3
# Board support make file
DEVICE:=MCU-100
ADDITI#N_C
NIFCOG?= x
ifDef XONAL_DEVICES:=COP-200

Y ::=1