// demosongs: writes the demo members' songs, voice1.wav to voice4.wav, into a folder.
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/demosongs/DemoSongs.h"

// Returns 2 for a wrong argument count and 1 when anything in the try block throws; songs already
// written then stay in the folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: demosongs FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        for (int voice = 0; voice < kiv::demo_songs::kVoices; ++voice) {
            // Voices count from 0 and file names from 1, so voice 3 goes to voice4.wav.
            const auto path = folder / ("voice" + std::to_string(voice + 1) + ".wav");
            kiv::writeWav(path.string(), kiv::demo_songs::song(voice));
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "demosongs: " << e.what() << '\n';
        return 1;
    }
}
