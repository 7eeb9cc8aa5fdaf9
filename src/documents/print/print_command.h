// `sklad print FILE [--pdf OUT.pdf | --queue NAME [--raw]]`: any print
// file rendered to a PDF, or sent to a CUPS queue rendered or raw, for
// scripts and administrators. Exit code 0 only when the PDF was written
// or the spooler accepted the job.
#pragma once

namespace print {

// Without --pdf or --queue the file goes rendered to the default queue.
int printCommand(int argc, char** argv);

}  // namespace print
