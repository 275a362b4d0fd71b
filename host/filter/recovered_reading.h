// Reading the records of a recovery map (host/database/recovery.h) through the filter: the map's
// records in file order, the filter positioned at the first record of each stretch it reads on
// through by itself and stopped after its last, so every cell is the filter's reading of the
// file's bytes. And the column that marks each recovered record with its block's position.
#pragma once

#include <cstdint>
#include <vector>

#include "host/database/recovery.h"
#include "host/filter/database_reader.h"
#include "host/table/table.h"

namespace qadb::host {

// The added column's name: no field's column is named so (names are made unique after it).
inline constexpr char kRecoveredColumn[] = "qadb_recovered_at";

// Adds a last column: the block position of each recovered record, null for one the chain
// reaches. Set the map before the records are read.
class RecoveredMark : public TableConsumer {
 public:
  explicit RecoveredMark(TableConsumer &next) : next_(next) {}
  void SetMap(const RecoveryMap *map) { map_ = map; }

  void OnFields(const std::vector<Field> &fields) override;
  void OnCell(size_t index, const Cell &cell) override { next_.OnCell(index, cell); }
  bool OnRowEnd(size_t cells, uint32_t blockPos) override;

 private:
  TableConsumer &next_;
  const RecoveryMap *map_ = nullptr;
  size_t fields_ = 0;
  char digits_[12] = {};
};

// Reads the map's records into `next` (the consumer the reader's fields went to) until it stops
// the reading; false when it did.
bool ReadMappedRecords(DatabaseReader &reader, const RecoveryMap &map, TableConsumer &next);

}  // namespace qadb::host
