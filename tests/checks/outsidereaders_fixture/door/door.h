#pragma once

class QXmlStreamReader;

// Covered through the row of the source beside it.
bool admit(QXmlStreamReader &reader);
