// Every connector record and enumeration.
#pragma once

#include "connector/model/application.h"
#include "connector/model/asset_records.h"
#include "connector/model/classification.h"
#include "connector/model/code_analysis.h"
#include "connector/model/connection_records.h"
#include "connector/model/content_records.h"
#include "connector/model/enumerations.h"
#include "connector/model/event_name_enumerations.h"
#include "connector/model/flattened_records.h"
#include "connector/model/seed_records.h"
#include "connector/model/suggestion_records.h"
#include "connector/model/tracking_records.h"
#include "connector/model/user_profile.h"
