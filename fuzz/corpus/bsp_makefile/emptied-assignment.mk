A:=1
A:=2
ifendifdefBSPD_EFINESined:=3
# été
