import Foundation
import SwiftUI

struct Forecast: Codable, Identifiable {
    let id: UUID
    let city: String
    let temperature: Double
    var isFavorite: Bool = false
}

enum WeatherError: Error {
    case badResponse(Int)
    case decoding
}

final class WeatherService: ObservableObject {
    @Published private(set) var forecasts: [Forecast] = []
    private let session: URLSession

    init(session: URLSession = .shared) {
        self.session = session
    }

    func load(from url: URL) async throws {
        let (data, response) = try await session.data(from: url)
        guard let http = response as? HTTPURLResponse, http.statusCode == 200 else {
            throw WeatherError.badResponse((response as? HTTPURLResponse)?.statusCode ?? -1)
        }
        let decoded = try JSONDecoder().decode([Forecast].self, from: data)
        await MainActor.run { self.forecasts = decoded }
    }
}

struct WeatherView: View {
    @StateObject var service = WeatherService()

    var body: some View {
        List(service.forecasts) { forecast in
            HStack {
                Text(forecast.city)
                Spacer()
                Text(String(format: "%.1f°", forecast.temperature))
            }
        }
        .task {
            try? await service.load(from: URL(string: "https://example.invalid/forecast")!)
        }
    }
}
