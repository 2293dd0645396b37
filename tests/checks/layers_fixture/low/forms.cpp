// Wrong-way includes in every form the check normalises, and those it cannot read.
#include "low/../mid/a.h"
#include "mid//a.h"
#define UPPER "mid/a.h"
#include UPPER
#include "QtWidgets/QWidget"
#include "QWidget"
#include "nowhere/a.h"
#include "../../outside.h"
/* a comment before it */ #include "mid/a.h"
%:include "mid/a.h"
#include \
    "mid/a.h"
#include_next <mid/a.h>
#include <qt6/QtWidgets/QWidget>
