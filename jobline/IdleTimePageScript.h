// The registry script of the idle-time page (its class table entry is in
// Module.cpp; the tests run the script on a registry of their own).
#pragma once

namespace brask {

// The page's class key names the job line's ProgID; the job line's own
// key (HKCR\KVT.PlanJobLine) is not the page's to write or remove.
inline constexpr char kIdleTimePageScript[] = R"(HKCR
{
    KVT.PlanJobLine.IdleTimePropPage = s 'IdleTimePropPage'
    {
        CLSID = s '{84B7A5E4-E8CF-4142-BA14-0AE4D770732D}'
    }
    NoRemove CLSID
    {
        ForceRemove {84B7A5E4-E8CF-4142-BA14-0AE4D770732D} = s 'IdleTimePropPage'
        {
            ProgID = s 'KVT.PlanJobLine'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{0F01C127-10CA-4ACF-81BD-24CE899C8DC9}'
        }
    }
}
)";

}  // namespace brask
