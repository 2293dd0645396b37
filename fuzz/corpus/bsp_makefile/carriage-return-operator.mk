MPN_LISTPN_LIST:=A B C
CONFIGG?= xBSP_DEFINES
ifdef?= x
ifd:=ešß§òõ¦ßÁ:=1:=
enifDe:=A B C
CONFIGG?= x
ifdCO?= x
ifd:=ef X
Y ::=1
enifDedif