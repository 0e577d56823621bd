// Writes the disk images the Windows tests open (tests/support/DialogImages.h) into a folder,
// on the Linux side, where mkfs.fat and mtools run.
#include <exception>
#include <iostream>

#include "support/DialogImages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: morvex_make_dialog_images FOLDER\n";
        return 2;
    }
    try {
        morvex::test::BuildDialogImages(argv[1]);
    } catch (const std::exception& failure) {
        std::cerr << "morvex_make_dialog_images: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
