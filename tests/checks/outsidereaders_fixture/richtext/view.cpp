// A text browser of its own that shows a library's description.
#include "richtext/view.h"

void DescriptionView::showDescription(const QString &description)
{
    setHtml(description);
}
