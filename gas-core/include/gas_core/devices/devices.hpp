#pragma once
// The devices module whole: the readers' vocabulary, the numeric cell rule, device profiles
// and the reading of log files. The store, the photo placement and the commands use most of
// it together and include this; the module's own files, the analysis and the import include
// the parts they use.

#include <gas_core/devices/cell_numbers.hpp>
#include <gas_core/devices/flight.hpp>
#include <gas_core/devices/log_files.hpp>
#include <gas_core/devices/measurement.hpp>
#include <gas_core/devices/profiles.hpp>
