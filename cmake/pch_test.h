// The precompiled header of test programs: the common one and the test framework.
#include "pch_common.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
