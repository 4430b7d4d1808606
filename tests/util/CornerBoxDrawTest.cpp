// CornerBox drawing, observed through OpenGL's feedback mode: what reaches the
// rasteriser, and what state the drawing leaves behind.

#include "util/CornerBox.h"

#include "OffscreenGlContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kViewportSize = 100;

Vec3 V(float x, float y, float z) {
    Vec3 v;
    v.Set(x, y, z);
    return v;
}

// With GL_3D no colour is fed back and the four components stay 0.
struct FeedbackVertex {
    float x; // window coordinates
    float y;
    float z;
    float colour[4];
};

// values is what glRenderMode returned, the number of floats fed back, or negative if the buffer
// overflowed. otherTokens becomes 1 at the first token that is not a line, where parsing stops.
struct Feedback {
    std::vector<std::pair<FeedbackVertex, FeedbackVertex>> lines;
    int otherTokens = 0;
    int values = 0;
};

class CornerBoxDraw : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = std::make_unique<OffscreenGlContext>(kViewportSize, kViewportSize);
        glViewport(0, 0, kViewportSize, kViewportSize);
        // Identity projection and modelview: object coordinates are clip coordinates,
        // so a box inside [-1, 1]^3 is not clipped.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The x, y and z ranges share no bound, so a vertex with two coordinates swapped matches
        // no corner in CornerAt.
        m_box.Set(V(-0.5f, -0.25f, -0.75f), V(0.5f, 0.75f, 0.25f), 1.0f);
    }

    // Runs draw in feedback mode; type is GL_3D or GL_3D_COLOR.
    static Feedback Capture(GLenum type, const std::function<void()>& draw) {
        std::vector<GLfloat> buffer(4096);
        // OpenGL requires the buffer to be set before feedback mode is entered. Twelve coloured
        // lines take 12 * 15 = 180 floats, far below the 4096 provided.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), type, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        Feedback feedback;
        // Leaving feedback mode is what yields the count. On overflow it is negative, and the loop
        // below then reads nothing.
        feedback.values = glRenderMode(GL_RENDER);
        // A GL_3D_COLOR vertex is x, y, z and four colour components; a GL_3D vertex is the three
        // coordinates alone.
        const int perVertex = type == GL_3D_COLOR ? 7 : 3;
        const auto vertexAt = [&](int i) {
            FeedbackVertex v{buffer[i], buffer[i + 1], buffer[i + 2], {}};
            for (int c = 0; c < 4 && perVertex == 7; ++c) {
                v.colour[c] = buffer[i + 3 + c];
            }
            return v;
        };
        for (int i = 0; i < feedback.values;) {
            const auto token = static_cast<GLenum>(buffer[i]);
            // OpenGL marks a line with the reset token when the stipple pattern restarts there;
            // both tokens are followed by two vertices and count alike.
            if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                feedback.lines.emplace_back(vertexAt(i + 1), vertexAt(i + 1 + perVertex));
                // Skips the token and both vertices: 7 floats for GL_3D, 15 for GL_3D_COLOR.
                i += 1 + 2 * perVertex;
            } else {
                ++feedback.otherTokens;
                break; // nothing else is expected, and its length is not known here
            }
        }
        return feedback;
    }

    // The corner a window-space vertex lands on, or -1.
    int CornerAt(const FeedbackVertex& v) const {
        // Undoes the viewport and the default depth range, which works only while projection and
        // modelview are the identity. Window x 75 gives 75 / 50 - 1 = 0.5, and depth 0.125 gives
        // -0.75.
        const float half = 0.5f * kViewportSize;
        const float x = v.x / half - 1.0f;
        const float y = v.y / half - 1.0f;
        const float z = 2.0f * v.z - 1.0f;
        for (int k = 0; k < 8; ++k) {
            const Vec3& c = m_box.m_corners[k];
            if (std::fabs(c.x - x) < 1e-3f && std::fabs(c.y - y) < 1e-3f &&
                std::fabs(c.z - z) < 1e-3f) {
                return k;
            }
        }
        return -1;
    }

    static std::vector<float> Get(GLenum name, int count) {
        std::vector<float> values(count);
        glGetFloatv(name, values.data());
        return values;
    }

    // Constructing one takes the snapshot, since the member initialisers query OpenGL; a test
    // keeps one from before the drawing and compares it with a fresh one. The stack depths reveal
    // a push without its pop even when the top matrices are equal. Values are compared exactly.
    struct MatrixState {
        std::vector<float> modelview = Get(GL_MODELVIEW_MATRIX, 16);
        std::vector<float> projection = Get(GL_PROJECTION_MATRIX, 16);
        std::vector<float> depths = {Get(GL_MODELVIEW_STACK_DEPTH, 1)[0],
                                     Get(GL_PROJECTION_STACK_DEPTH, 1)[0]};
        bool operator==(const MatrixState&) const = default;
    };

    CornerBox m_box;

private:
    std::unique_ptr<OffscreenGlContext> m_context;
};

TEST_F(CornerBoxDraw, WireEmitsEachOfTheTwelveEdgesOnce) {
    glLoadIdentity();
    glTranslatef(0.1f, 0, 0);
    glTranslatef(-0.1f, 0, 0); // a non-trivial stack content that must survive
    const Feedback feedback = Capture(GL_3D, [&] { m_box.DrawWire(1, 0.5f, 0.25f, 1); });
    EXPECT_EQ(feedback.otherTokens, 0);
    ASSERT_EQ(feedback.lines.size(), 12u);
    EXPECT_EQ(feedback.values, 12 * (1 + 2 * 3)); // 24 vertices, nothing else

    // The edges of a box join corners that differ in exactly one coordinate, that is
    // in one bit of the corner index.
    std::set<std::pair<int, int>> expected;
    for (int i = 0; i < 8; ++i) {
        for (int j = i + 1; j < 8; ++j) {
            // Corners 1 and 3 differ in bit 1 alone and form an edge; 0 and 3 differ in two bits
            // and are a face diagonal. Eight corners with three neighbours each, counted once per
            // pair, make 8 * 3 / 2 = 12 edges.
            if (std::popcount(static_cast<unsigned>(i ^ j)) == 1) {
                expected.emplace(i, j);
            }
        }
    }
    // A multiset keeps repeats, so an edge drawn twice appears twice in the failure output.
    std::multiset<std::pair<int, int>> drawn;
    for (const auto& [from, to] : feedback.lines) {
        const int a = CornerAt(from);
        const int b = CornerAt(to);
        ASSERT_GE(a, 0) << "vertex at window (" << from.x << ", " << from.y << ", " << from.z
                        << ")";
        ASSERT_GE(b, 0) << "vertex at window (" << to.x << ", " << to.y << ", " << to.z << ")";
        // The smaller index goes first, as in expected, so the direction in which a line is drawn
        // does not matter.
        drawn.emplace(std::min(a, b), std::max(a, b));
    }
    using EdgeSet = std::multiset<std::pair<int, int>>;
    EXPECT_EQ(drawn, EdgeSet(expected.begin(), expected.end()));
}

TEST_F(CornerBoxDraw, WireIsUnlitAndRestoresState) {
    glEnable(GL_LIGHTING); // unlit lines keep their colour; lit ones would not
    // Taken after the setup and before the drawing, so any difference later comes from DrawWire.
    const MatrixState before;
    const Feedback feedback = Capture(GL_3D_COLOR, [&] { m_box.DrawWire(1, 0.5f, 0.25f, 0.75f); });
    ASSERT_EQ(feedback.lines.size(), 12u);
    for (const auto& line : feedback.lines) {
        for (const FeedbackVertex* v : {&line.first, &line.second}) {
            EXPECT_NEAR(v->colour[0], 1.0f, 1e-6f);
            EXPECT_NEAR(v->colour[1], 0.5f, 1e-6f);
            EXPECT_NEAR(v->colour[2], 0.25f, 1e-6f);
            EXPECT_NEAR(v->colour[3], 0.75f, 1e-6f);
        }
    }
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // The drawing colour is not restored: it stays current afterwards. These components are exact
    // in binary, so no tolerance is needed.
    EXPECT_EQ(Get(GL_CURRENT_COLOR, 4), (std::vector<float>{1, 0.5f, 0.25f, 0.75f}));
    EXPECT_TRUE(MatrixState{} == before);

    // The second round starts with lighting off. A DrawWire that simply enabled lighting at its
    // end would pass the checks above and fail here.
    glDisable(GL_LIGHTING);
    m_box.DrawWire(0, 1, 0, 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CornerBoxDraw, CentreEmitsNothingAndLeavesOnlyTheColour) {
    m_box.Translate(0.3f, -0.2f, 0.1f); // a centre away from the origin
    glEnable(GL_LIGHTING);
    const MatrixState before;
    const Feedback feedback = Capture(GL_3D, [&] { m_box.DrawCentre(0.2f, 0.4f, 0.6f, 0.8f); });
    // Any point, line or polygon that reached the rasteriser would have put at least a token in
    // the buffer, so zero means that no primitive was drawn.
    EXPECT_EQ(feedback.values, 0);
    EXPECT_TRUE(MatrixState{} == before);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(Get(GL_CURRENT_COLOR, 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
