// The door every reader stands behind: allowed, with its reason.
#include <QXmlStreamReader>

bool admit(QXmlStreamReader &reader)
{
    return !reader.hasError();
}
