// Blanks in the directive, and a library whose map row has blanks around it.
#  include <top/a.h>
