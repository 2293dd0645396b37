A:=1
A:=2
ifdefined:=3
# été
