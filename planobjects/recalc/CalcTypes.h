// The coded values of a job's calculation-type cells, as the job line stores
// them ("DurationCalcType", "VolumeCalcType").
#pragma once

namespace osgard {

// How a job's duration is found.
enum DurationCalcType : int {
    DCT_FromProduction = 0,    // from the volume and the production per day
    DCT_FromResources = 1,     // from the machines' and crews' rates and amounts
    DCT_FromMainMaterial = 2,  // from the main material, whose duration is left as entered
    DCT_Entered = 3,           // as entered; crews and production follow from it
};

// What a job's performance is read from.
enum VolumeCalcType : int {
    VCT_FromVolume = 1,   // the performed volume
    VCT_FromPercent = 2,  // the percentage of completion
    VCT_FromCost = 3,     // the performed cost
};

}  // namespace osgard
