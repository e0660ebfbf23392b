#pragma once

#include <QString>

namespace cadre {

// What a job is started with; a copy goes into each job. It sits down here because the office
// conversion below the jobs takes it as well.
struct BatchOptions
{
    QString inputDir;
    QString outputDir;
    QString officePath;          // the user's office program, empty when unset
    int toWord = 0;              // 0: Word forms -> LRMX; 1: LRMX -> Word
    int docTimeoutMs = 120000;   // per .doc conversion
    int photoFill = 1;           // 0 keeps the photo's proportions inside the frame
};

} // namespace cadre
