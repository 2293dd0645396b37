/*
 * Skips each child of the reader's current element, contents and all.
 */
#include "reader/partreader.h"

#include <QXmlStreamReader>

void readPart(OutsideXmlReader &reader)
{
    while (reader.readNextStartElement())
        reader.skipCurrentElement();
}
