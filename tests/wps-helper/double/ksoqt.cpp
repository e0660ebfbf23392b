// A stand-in for the Qt build that WPS keeps in its office folder ("libQt5CoreKso.so.5"): the
// library double needs it as the real library needs WPS's Qt, and finds it only where the real
// library finds its own, in the folder it was loaded from.

extern "C" int wpsDoubleDependency()
{
    return 1;
}
