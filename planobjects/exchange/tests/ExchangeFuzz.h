// What the exchange fuzz targets do with one input, shared with the tests
// that replay their regression corpus (planobjects/exchange/fuzz/seeds):
// the bytes as an exchange document file read into a scratch plan, which
// must stay savable and loadable afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace osgard::test {

// The XML document object's `load` and the position reader: every
// "ExpenseTable" of every section read into jobs and into the resource
// lists, with options taken from the last byte. linesMade (may be null):
// how many lines the jobs' data set holds afterwards, at every level.
int FuzzExchangeReader(const uint8_t* data, size_t size, int* linesMade = nullptr);

// The document structure dialog of both kinds, then the three Ravix import
// drivers (estimates with the ticked numbers, acts, resources); linesMade
// as above.
int FuzzExchangeImports(const uint8_t* data, size_t size, int* linesMade = nullptr);

// The file the inputs are written to (one per process, removed at exit by
// the fuzz programs).
std::string ExchangeFuzzFile();

}  // namespace osgard::test
