MPN_LIST:=A B C
CONFIG?= x
ifdef X
Y ::=1
endif