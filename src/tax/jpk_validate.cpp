/*
 * Validates an XML file against the schema of its form with libxml2 and returns the collected
 * messages as a status. validateJpk takes the lock, gets the parsed schema from schemaOf, reads
 * the file and runs the validation, while collect gathers the errors of these steps into a string.
 * The maps of schemas and catalogs are shared by all callers, so schemaOf must run with g_mutex
 * held.
 */
#include "tax/jpk_validate.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace tax {

namespace {

struct Folder {
  const char* dir;
  const char* xsd;
};

Folder folderOf(JpkForm form) {
  switch (form) {
    case JpkForm::kVat1:
      return {"jpk_vat", "Schemat_JPK_VAT(1)_v1-0.xsd"};
    case JpkForm::kV7m2:
      return {"jpk_v7m/v2", "Schemat_JPK_V7M(2)_v1-0E.xsd"};
    case JpkForm::kV7m3:
      return {"jpk_v7m/v3", "Schemat_JPK_V7M(3)_v1-0E.xsd"};
  }
  return {"", ""};
}

bool fileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The limit is tested before appending, so the text may end somewhat past 2000 characters, but a
// message is not cut in the middle.
void collect(void* ctx, xmlErrorPtr e) {
  auto* out = static_cast<std::string*>(ctx);
  if (!e || !e->message || out->size() > 2000) return;
  if (!out->empty()) *out += "\n";
  if (e->line > 0) *out += "line " + std::to_string(e->line) + ": ";
  std::string m = e->message;
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  *out += m;
}

// Schemas parsed once: a month's file is checked in the time of its own
// size, not of the schema's.
std::mutex g_mutex;
// Keyed by the full schema path, so another root gets its own parsed copy.
std::map<std::string, xmlSchemaPtr> g_schemas;
std::map<std::string, bool> g_catalogs;

rt::Result<xmlSchemaPtr> schemaOf(const std::string& root, JpkForm form) {
  const std::string xsd = schemaFile(root, form);
  if (auto it = g_schemas.find(xsd); it != g_schemas.end()) return it->second;
  if (!fileExists(xsd)) return rt::Status::NotFound("Brak schematu " + xsd);
  const std::string catalog = root + "/" + folderOf(form).dir + "/catalog.xml";
  if (!fileExists(catalog)) return rt::Status::NotFound("Brak katalogu schematu " + catalog);
  xmlInitParser();
  // Any address the catalogs do not map stays unreachable.
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  // The catalog has to be loaded before the schema is parsed, since the imports are resolved
  // through it. The flag is set after success, so a failed load is tried again on the next call.
  if (!g_catalogs[catalog]) {
    if (xmlLoadCatalog(catalog.c_str()) != 0)
      return rt::Status::Corrupt("Uszkodzony katalog schematu " + catalog);
    g_catalogs[catalog] = true;
  }
  std::string errors;
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(xsd.c_str());
  if (!pc) return rt::Status::Io("Nie moge czytac schematu " + xsd);
  xmlSchemaSetParserStructuredErrors(pc, collect, &errors);
  xmlSchemaPtr schema = xmlSchemaParse(pc);
  xmlSchemaFreeParserCtxt(pc);
  if (!schema) return rt::Status::Corrupt("Schemat " + xsd + " nie daje sie wczytac: " + errors);
  g_schemas[xsd] = schema;
  return schema;
}

}  // namespace

std::string schemaRoot(shell::Session& s) {
  // A variable that is set but empty counts as not set.
  if (const char* e = std::getenv("SKLAD_SCHEMAS"); e && *e) return e;
  // A tree may carry schemas of its own; otherwise the copies the program
  // was built with.
  if (s.fs().exists(s.path("schemas"))) return s.path("schemas");
#ifdef SKLAD_SCHEMA_DIR
  return SKLAD_SCHEMA_DIR;
#else
  return s.path("schemas");
#endif
}

std::string schemaFile(const std::string& root, JpkForm form) {
  const Folder f = folderOf(form);
  return root + "/" + f.dir + "/" + f.xsd;
}

rt::Status validateJpk(const std::string& root, JpkForm form, const std::string& xml_path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto schema = schemaOf(root, form);
  if (!schema.ok()) return schema.status();
  if (!fileExists(xml_path)) return rt::Status::NotFound("Brak pliku " + xml_path);
  std::string errors;
  // The handler writes to a local string, so it is removed right after reading; left in place it
  // would point to a string that no longer exists.
  xmlSetStructuredErrorFunc(&errors, collect);
  xmlDocPtr doc = xmlReadFile(xml_path.c_str(), nullptr, XML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  // A file that cannot be parsed counts as invalid too, so writeChecked renames it like one the
  // schema rejects.
  if (!doc) return rt::Status::Invalid(errors.empty() ? "plik nie jest XML" : errors);
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(*schema);
  xmlSchemaSetValidStructuredErrors(vc, collect, &errors);
  const int rc = xmlSchemaValidateDoc(vc, doc);
  // The context and the document belong to this call; the schema stays in g_schemas for the next
  // one.
  xmlSchemaFreeValidCtxt(vc);
  xmlFreeDoc(doc);
  if (rc == 0) return rt::Status::Ok();
  return rt::Status::Invalid(errors.empty() ? "plik niezgodny ze schematem" : errors);
}

}  // namespace tax
