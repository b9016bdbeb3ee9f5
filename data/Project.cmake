# Who makes Nubrak and where it lives, for the package and the metainfo alike.
set(NUBRAK_DEVELOPER "The Nubrak developers")
set(NUBRAK_CONTACT "nubrak@nubrak.org")
set(NUBRAK_HOMEPAGE "https://nubrak.org/")
set(NUBRAK_BUGTRACKER "https://nubrak.org/issues")
set(NUBRAK_HELP "https://nubrak.org/help")
# The software centres' picture: data/screenshots/ holds it under the same name.
set(NUBRAK_SCREENSHOT "https://nubrak.org/screenshots/in-use.png")
set(NUBRAK_LICENSE "MIT")
