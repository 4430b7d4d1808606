// Which volumes are recognised as CT numbers: phantoms of CT scans as scanners write
// them (air, padding outside the scanned circle, lungs, noise, air clamped at -1024)
// must be, and volumes of other kinds whose values reach into the negative or near
// -1000 must not. Each phantom is a 40^3 volume made by a function of the voxel's
// position and a fixed noise sequence; the renderer cases load through a source opener,
// so the recognised volume is read again and converted, and the note says so.

#include "renderer/HounsfieldCheck.h"
#include "renderer/SpectrumRenderer.h"
#include "tests/support/MemorySource.h"
#include "tests/support/VolumeFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr int kEdge = 40;

// Gaussian noise of deviation `sigma`, the same sequence for every run.
class Noise {
public:
    explicit Noise(double sigma) : m_normal(0.0, sigma) {}
    float operator()() { return static_cast<float>(m_normal(m_engine)); }

private:
    std::mt19937 m_engine{20};
    std::normal_distribution<double> m_normal;
};

// Squared distance from the volume's centre, in units of half the edge.
double Radius2(int x, int y, int z) {
    const auto c = [](int i) { return (i + 0.5 - kEdge / 2.0) / (kEdge / 2.0); };
    return c(x) * c(x) + c(y) * c(y) + c(z) * c(z);
}

double Radius2InSlice(int x, int y) {
    const auto c = [](int i) { return (i + 0.5 - kEdge / 2.0) / (kEdge / 2.0); };
    return c(x) * c(x) + c(y) * c(y);
}

// A head in air: skull 1200, brain 40, air -1000, each with noise.
float HeadCt(int x, int y, int z, Noise& noise) {
    const double r2 = Radius2(x, y, z);
    const float value = r2 < 0.36 ? 40.0f : r2 < 0.49 ? 1200.0f : -1000.0f;
    return value + noise();
}

using Phantom = float (*)(int x, int y, int z, Noise& noise);

struct PhantomCase {
    const char* name;
    Phantom voxel;
    double sigma;
    bool ct;
};

const PhantomCase kPhantoms[] = {
    // CT as scanners write it.
    {"HeadInAir", HeadCt, 20.0, true},
    {"HeadInAirNoisy", HeadCt, 80.0, true},
    {"PaddedOutsideTheScannedCircle",
     [](int x, int y, int z, Noise& noise) {
         return Radius2InSlice(x, y) > 1.0 ? -3024.0f : HeadCt(x, y, z, noise);
     },
     20.0, true},
    {"PaddedAt2048",
     [](int x, int y, int z, Noise& noise) {
         return Radius2InSlice(x, y) > 0.8 ? -2048.0f : HeadCt(x, y, z, noise);
     },
     20.0, true},
    {"AirClampedAt1024",
     [](int x, int y, int z, Noise& noise) { return std::max(-1024.0f, HeadCt(x, y, z, noise)); },
     40.0, true},
    {"ChestWithLungs",
     [](int x, int y, int z, Noise& noise) {
         const double r2 = Radius2InSlice(x, y);
         const bool lung = (x < 16 || x > 24) && r2 < 0.5 && r2 > 0.1;
         const float value = r2 > 0.8 ? -1000.0f : lung ? -850.0f : r2 < 0.05 ? 300.0f : 30.0f;
         (void)z;
         return value + noise();
     },
     25.0, true},
    // A body filling most of the field: little air, still a peak.
    {"BodyFillingTheField",
     [](int x, int y, int z, Noise& noise) {
         (void)z;
         return (Radius2InSlice(x, y) > 0.9 ? -1000.0f : 45.0f) + noise();
     },
     15.0, true},

    // Not CT numbers.
    {"MriBrain",
     [](int x, int y, int z, Noise& noise) {
         const double r2 = Radius2(x, y, z);
         const float value = r2 < 0.36 ? 700.0f : r2 < 0.49 ? 300.0f : 0.0f;
         return std::fabs(value + noise()); // magnitude images: Rician, never negative
     },
     30.0, false},
    {"MicroscopyStack",
     [](int x, int y, int z, Noise& noise) {
         const bool spot = (x % 9 < 2) && (y % 7 < 2) && (z % 5 < 2);
         return (spot ? 3800.0f : 100.0f) + std::fabs(noise());
     },
     10.0, false},
    {"ZeroBasedRamp",
     [](int x, int y, int z, Noise&) { return static_cast<float>(x + 40 * y + 1600 * z) / 16.0f; },
     0.0, false},
    {"AlreadyAttenuation",
     [](int x, int y, int z, Noise& noise) {
         return std::max(0.0f, HeadCt(x, y, z, noise) + 1000.0f);
     },
     20.0, false},
    {"SignedNoise300", [](int, int, int, Noise& noise) { return noise(); }, 300.0, false},
    {"SignedNoise500", [](int, int, int, Noise& noise) { return noise(); }, 500.0, false},
    {"SignedNoise1000", [](int, int, int, Noise& noise) { return noise(); }, 1000.0, false},
    {"PhaseImage",
     [](int x, int y, int z, Noise& noise) {
         const double phase = std::sin(0.3 * x) * std::cos(0.2 * y) + 0.05 * z;
         return static_cast<float>(4096.0 * std::fmod(phase, 1.0)) + noise();
     },
     50.0, false},
    {"UniformPlusMinus1000",
     [](int x, int y, int z, Noise&) {
         return static_cast<float>((x * 97 + y * 57 + z * 31) % 2001 - 1000);
     },
     0.0, false},
    {"DifferenceImage",
     [](int x, int y, int z, Noise& noise) {
         const double r2 = Radius2(x, y, z);
         return (r2 < 0.2 ? -900.0f : r2 < 0.4 ? 900.0f : 0.0f) + noise();
     },
     60.0, false},
    {"AirOnly", [](int, int, int, Noise& noise) { return -1000.0f + noise(); }, 20.0, false},
};

void PrintTo(const PhantomCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<float> Voxels(const PhantomCase& c) {
    Noise noise(c.sigma > 0.0 ? c.sigma : 1.0);
    std::vector<float> voxels;
    voxels.reserve(static_cast<std::size_t>(kEdge) * kEdge * kEdge);
    for (int z = 0; z < kEdge; ++z) {
        for (int y = 0; y < kEdge; ++y) {
            for (int x = 0; x < kEdge; ++x) {
                voxels.push_back(c.voxel(x, y, z, noise));
            }
        }
    }
    return voxels;
}

class HounsfieldCheckTest : public ::testing::TestWithParam<PhantomCase> {};

TEST_P(HounsfieldCheckTest, RecognisesCtNumbersAndNothingElse) {
    const PhantomCase& c = GetParam();
    const std::vector<float> voxels = Voxels(c);
    HounsfieldCheck whole;
    whole.Add(voxels.data(), voxels.size());
    EXPECT_EQ(whole.LooksLikeCt(), c.ct);
    // Counted slice by slice, as a load counts them, the answer is the same.
    HounsfieldCheck bySlice;
    constexpr std::size_t kSliceVoxels = static_cast<std::size_t>(kEdge) * kEdge;
    for (std::size_t at = 0; at < voxels.size(); at += kSliceVoxels) {
        bySlice.Add(voxels.data() + at, kSliceVoxels);
    }
    EXPECT_EQ(bySlice.LooksLikeCt(), c.ct);
}

INSTANTIATE_TEST_SUITE_P(Phantoms, HounsfieldCheckTest, ::testing::ValuesIn(kPhantoms),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HounsfieldCheckEdgeTest, NothingCountedAndNonFiniteValuesAreNoCt) {
    EXPECT_FALSE(HounsfieldCheck().LooksLikeCt());
    const PhantomCase& head = kPhantoms[0];
    std::vector<float> voxels = Voxels(head);
    // A tenth of a percent of values beyond any tissue is too many.
    for (std::size_t i = 0; i < voxels.size() / 500; ++i) {
        voxels[i * 500] = std::nanf("");
    }
    HounsfieldCheck check;
    check.Add(voxels.data(), voxels.size());
    EXPECT_FALSE(check.LooksLikeCt());
}

// A renderer whose opener gives the phantom again, as the programs' opener reads a
// file again.
struct PhantomRenderer {
    explicit PhantomRenderer(const PhantomCase& c) : voxels(Voxels(c)) {
        renderer.SetSourceOpener([this](const std::filesystem::path& path, const VolumeChoice&) {
            return std::make_unique<MemorySource>(
                path, ShapeOf(kEdge, kEdge, kEdge), [this](int x, int y, int z) {
                    return voxels[static_cast<std::size_t>(x) +
                                  (static_cast<std::size_t>(kEdge) *
                                   (static_cast<std::size_t>(y) + (static_cast<std::size_t>(kEdge) *
                                                                   static_cast<std::size_t>(z))))];
                });
        });
    }
    void Open(const char* name) { renderer.OpenVolume(std::filesystem::path(name)); }

    std::vector<float> voxels;
    CSpectrumRenderer renderer;
};

TEST(HounsfieldLoadTest, ARecognisedVolumeIsConvertedWithANoteAndCanBeTurnedBack) {
    PhantomRenderer head(kPhantoms[0]);
    head.Open("head.nii");
    ASSERT_TRUE(head.renderer.HasVolume());
    EXPECT_TRUE(head.renderer.Geometry().ctConverted);
    EXPECT_TRUE(head.renderer.Geometry().ctRecognised);
    EXPECT_NE(head.renderer.Geometry().note.find("CT numbers recognised"), std::string::npos);
    // Converted, air is 0 and every ray sum positive.
    EXPECT_GE(head.renderer.RealRange().first, -1.0f);

    head.renderer.SetVolumeCtConversion(false);
    ASSERT_TRUE(head.renderer.HasVolume());
    EXPECT_FALSE(head.renderer.Geometry().ctConverted);
    EXPECT_LT(head.renderer.RealRange().first, -100.0f);
    head.renderer.SetVolumeCtConversion(true);
    EXPECT_TRUE(head.renderer.Geometry().ctConverted);
    EXPECT_GE(head.renderer.RealRange().first, -1.0f);
}

TEST(HounsfieldLoadTest, AChoiceWinsOverTheValuesAndNonCtStaysAsItIs) {
    PhantomRenderer head(kPhantoms[0]);
    head.renderer.SetCtConversion(false);
    head.Open("head.nii");
    EXPECT_FALSE(head.renderer.Geometry().ctConverted);

    PhantomRenderer noise(kPhantoms[12]); // signed noise of 500
    noise.Open("noise.nii");
    EXPECT_FALSE(noise.renderer.Geometry().ctConverted);
    noise.renderer.SetCtConversion(true);
    noise.Open("noise.nii");
    EXPECT_TRUE(noise.renderer.Geometry().ctConverted);
    EXPECT_FALSE(noise.renderer.Geometry().ctRecognised);
}

// A .dat volume is never examined: its values stay as the file has them.
TEST(HounsfieldLoadTest, ADatVolumeIsNeverConvertedByItsValues) {
    PhantomRenderer head(kPhantoms[0]);
    head.renderer.SetSourceOpener([&head](const std::filesystem::path& path, const VolumeChoice&) {
        VolumeShape shape = ShapeOf(kEdge, kEdge, kEdge);
        shape.cubeRule = CubeRule::PowerOfTwoWhole;
        return std::make_unique<MemorySource>(path, shape, [&head](int x, int y, int z) {
            return head.voxels[static_cast<std::size_t>(x) +
                               (static_cast<std::size_t>(kEdge) *
                                (static_cast<std::size_t>(y) +
                                 (static_cast<std::size_t>(kEdge) * static_cast<std::size_t>(z))))];
        });
    });
    head.Open("head.dat");
    ASSERT_TRUE(head.renderer.HasVolume());
    EXPECT_FALSE(head.renderer.Geometry().ctConverted);
}

} // namespace
