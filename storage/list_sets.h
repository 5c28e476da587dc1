// Intersection and union of record lists.
//
// Both read their inputs without changing them and start the result empty
// (a spill file it owned goes when the operation is done; the result may be
// one of the inputs). When a presence map of one
// byte per record number, up to the largest number in either list, fits the
// engine's limit (engine.h), it marks the second list's numbers; otherwise
// the operations scan the lists, which costs the product of their lengths.
//   IntersectLists: the first list's elements that occur in the second, in
//     the first list's order, duplicates kept.
//   UnionLists: the first list's elements in order, then the second list's
//     elements that the first lacks, each once: in ascending order with the
//     map, in the second list's order without it.
#pragma once

#include "storage/record_list.h"

namespace storage {

void IntersectLists(const RecordList& first, const RecordList& second, RecordList& result);
void UnionLists(const RecordList& first, const RecordList& second, RecordList& result);

}  // namespace storage
