// Checking a tax file against the office's published schema with libxml2,
// wholly offline: the schema's imports are found through the OASIS catalog
// beside it and nothing is ever fetched. Owns the parsed schemas, kept for
// the life of the process.
#pragma once

#include <string>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace tax {

enum class JpkForm { kVat1, kV7m2, kV7m3 };

// The folder holding the schemas (jpk_vat/, jpk_v7m/v2/, jpk_v7m/v3/):
// SKLAD_SCHEMAS when set, else "schemas" under the data root.
std::string schemaRoot(shell::Session& s);
// The main schema file of a form under `root`.
std::string schemaFile(const std::string& root, JpkForm form);

// Ok when the file is well formed and valid; kInvalid with the schema's
// first messages (line numbers included) when not; kNotFound or kIo when
// the schema or the file cannot be read.
rt::Status validateJpk(const std::string& root, JpkForm form, const std::string& xml_path);

}  // namespace tax
