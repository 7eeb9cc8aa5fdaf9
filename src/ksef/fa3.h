// The structured invoice FA(3) of KSeF: the XML text made from a stored
// invoice, and its check against the Ministry's schema with libxml2,
// wholly offline (XML_PARSE_NONET, the schema's imports through the
// catalog beside it). A file is queued only after the schema passed it.
#pragma once

#include <ctime>
#include <string>

#include "ksef/invoice.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace ksef {

// The rate code of an FA(3) line (P_12): "23", "8", "0 KR", "0 WDT" (an EU
// buyer), "0 EX" (an export kind), "zw", "np I".
std::string fa3Rate(const Invoice& inv, std::string_view podatek0);

// The FA(3) XML (UTF-8) of an invoice, made at `now`.
std::string fa3Xml(const Invoice& inv, std::time_t now);

// The FA(3) schema under the schema root (tax::schemaRoot).
std::string fa3Schema(const std::string& root);

// Ok when the text is well formed and valid; kInvalid with the schema's
// first messages when not; kNotFound when the schema is missing.
rt::Status validateFa3(const std::string& root, const std::string& xml);

// readInvoice, fa3Xml and validateFa3 together: the file's text, or the
// document named with the schema's reason ("FV/12: ...").
rt::Result<std::string> makeFa3(shell::Session& s, const std::string& hh, const std::string& rd,
                                const std::string& nrd, const std::string& exempt_basis = "");

}  // namespace ksef
