// Found from low/ through a linked folder's parent.
