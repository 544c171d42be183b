#pragma once

#include "records/store_configuration.h"

#include <functional>
#include <optional>

class FileLogger;
namespace sqlite {
class Connection;
}

// The tables and indexes of the store, and the steps that bring an older
// file to them. Each step runs in a transaction: a failed one leaves the file
// as it was, is logged and is thrown on as sqlite::Error.
namespace store_schema {

// The active shop, asked only when older rows without a shop need one.
using ActiveShop = std::function<std::optional<WooStoreConfiguration>()>;

// Creates what is missing, migrates older tables and empties the Cogilog
// client copy (rebuilt at every start).
void prepare(sqlite::Connection &db, FileLogger *logger, const ActiveShop &activeShop);

} // namespace store_schema
