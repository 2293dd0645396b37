#pragma once

class OutsideXmlReader;

// Covered through the source beside it.
void readPart(OutsideXmlReader &reader);
