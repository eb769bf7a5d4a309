// Standard input, output and error closed when the program starts (ccdview >&-): their numbers
// would go to the next files the program opens (a udev socket, a V4L2 node), and a listing or a
// failure's line would be written into them. Each closed one is opened on /dev/null for reading
// only: reads find nothing, writes fail (EBADF) as on a closed descriptor.
#pragma once

void OpenClosedStandardDescriptors();
