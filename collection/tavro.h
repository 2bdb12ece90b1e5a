// tavro, the collection maker: binds the text files named in "tavro.lst"
// into one collection file (list mode), or appends one file to an existing
// collection (append mode), showing its progress on the status screen.
#pragma once

namespace collection {

// The program's entry; its arguments come from the DOS command tail.
void TavroMain();

}  // namespace collection
