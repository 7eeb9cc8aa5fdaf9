// `sklad jpk --period MM.RR [--out FILE] [--surplus N] [--correction]`:
// the month's tax file written in batch from the data tree in the current
// directory, JPK_V7M for months from 01.2022 and JPK_VAT(1) before; exit
// code 0 only when the file passed its schema.
#pragma once

namespace tax {

// argv holds the words after "jpk"; returns the process exit code.
int jpkCommand(int argc, char** argv);

}  // namespace tax
