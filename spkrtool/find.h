// Finding drivers in a driver file by a part of their maker or model, so a
// user knows which record number to load in sonomain.
//
// A record matches when its Manufacturer or its ModelNumber (trailing blanks
// left out) holds the text, ASCII letters compared without regard to case.
// Records marked deleted ("DELETE" at the start of the model or the maker)
// are found like any other: sonomain lists and loads them too.
#ifndef SPKRTOOL_FIND_H_
#define SPKRTOOL_FIND_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/driver_record.h"
#include "records/status.h"

namespace sono {

// The record numbers (from 1, in file order) of the records that hold
// `text`; an empty text matches every record.
std::vector<size_t> FindDrivers(const std::vector<DriverRecord>& records, std::string_view text);

// A table of the given records: a header line naming the columns and their
// units (record number, maker, model, Fs, Qts, Vas, Xmax; the units sonomain
// shows), then one line per record. Every column is as wide as its widest
// entry, texts left-aligned, numbers right-aligned. The Qts is the stored
// one, or the one computed from Qes and Qms when the record holds 0. Bytes
// of the texts are shown as the terminal shows them (code page 437, UTF-8).
std::string FoundDriversTable(const std::vector<DriverRecord>& records, const std::vector<size_t>& numbers);

}  // namespace sono

#endif  // SPKRTOOL_FIND_H_
