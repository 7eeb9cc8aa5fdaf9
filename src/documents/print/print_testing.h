// Helpers of the print channel's tests: what poppler's independent tools
// read from a PDF, and a private CUPS daemon with a queue writing to a file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "rt/io/spawn.h"

namespace print::testing_support {

inline std::string tempPdf(const std::string& pdf) {
  char tmpl[] = "/tmp/sklad-pdf-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) {
    if (::write(fd, pdf.data(), pdf.size()) != static_cast<ssize_t>(pdf.size())) {
    }
    ::close(fd);
  }
  return tmpl;
}

inline std::string runTool(const std::vector<std::string>& argv) {
  auto r = rt::io::spawnAndWait(argv);
  return r.ok() && r->exit_code == 0 ? r->output : "TOOL FAILED: " + (r.ok() ? r->output : "");
}

// The PDF's text as pdftotext lays it out.
inline std::string pdfText(const std::string& pdf) {
  const std::string f = tempPdf(pdf);
  std::string t = runTool({"pdftotext", "-raw", f, "-"});
  std::filesystem::remove(f);
  return t;
}

// One field of pdfinfo ("Pages", "Page size").
inline std::string pdfInfo(const std::string& pdf, const std::string& field) {
  const std::string f = tempPdf(pdf);
  const std::string t = runTool({"pdfinfo", f});
  std::filesystem::remove(f);
  std::istringstream in(t);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) {
      std::string v = line.substr(field.size() + 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  return "";
}

// Word boxes (pdftotext -bbox, XHTML).
inline std::string pdfBoxes(const std::string& pdf) {
  const std::string f = tempPdf(pdf);
  std::string t = runTool({"pdftotext", "-bbox", f, "-"});
  std::filesystem::remove(f);
  return t;
}

inline double maxRight(const std::string& boxes) {
  double m = 0;
  const std::regex re("xMax=\"([0-9.]+)\"");
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), re); it != std::sregex_iterator();
       ++it)
    if (boxes.compare(it->position(0) - 6, 4, "page") != 0) m = std::max(m, std::stod((*it)[1]));
  return m;
}

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

}  // namespace print::testing_support
