// Every analytics record and enumeration.
#pragma once

#include "analytics/model/enumerations.h"
#include "analytics/model/event_name_enumerations.h"
#include "analytics/model/event_records.h"
#include "analytics/model/profile_records.h"
#include "analytics/model/tracked_segment_event.h"
#include "analytics/model/value_records.h"
