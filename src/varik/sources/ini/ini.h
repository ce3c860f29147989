#pragma once
// An INI file as a settings source. The keys of one section (by default the
// keys before the first section header) are setting names, compared with
// case; each such key's value is parsed by its setting. Other keys and other
// sections are ignored; of a key given twice the last counts.
//
// The file is read in a fixed dialect: lines of key, "=" (or ":") and value,
// with surrounding blanks trimmed; section headers in square brackets;
// comment lines starting with ";" or "#", and comments after " ;". Every line
// stands alone (an indented line is a key of its own, not a continuation) and
// may be up to 64 KiB long.

#include "varik/varik.h"

#include <memory>
#include <ostream>
#include <string>

namespace vrn::varik::sources::ini {

class Source : public varik::Source {
 public:
  // A new source over the same file reading the named section ("" for the
  // keys before the first header), with the same looseness and defaults.
  virtual std::shared_ptr<Source> Section(std::string name) const = 0;
  // Loose: a missing file reads as empty. Returns this source.
  virtual Source& SetLooseLoad(bool loose) = 0;
  // Writes the defaults handed to Init as an INI document: in this source's
  // section, each setting's name and default, its usage as comment above it.
  virtual void WriteDefaults(std::ostream& out) const = 0;
};

// A loose source over the file's default section.
std::shared_ptr<Source> FromFile(std::string path);

}  // namespace vrn::varik::sources::ini
