ï»¿include a.mk
 - include ÿÿÿÿ
ÿnmk€- 
ÿÿÿi