import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.io.BufferedReader;
import java.io.FileReader;
import java.io.IOException;

public class Worker implements Runnable {
    private static final int POOL_SIZE = 4;
    private volatile boolean running = true;
    private int processed;

    @Override
    public void run() {
        while (running) {
            synchronized (this) {
                processed++;
            }
            try {
                Thread.sleep(10L);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return;
            }
        }
    }

    public void stop() { running = false; }

    public static long countLines(String path) throws IOException {
        try (BufferedReader reader = new BufferedReader(new FileReader(path))) {
            return reader.lines().count();
        }
    }

    public static void main(String[] args) throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(POOL_SIZE);
        Worker worker = new Worker();
        Future<?> future = pool.submit(worker);
        worker.stop();
        future.get();
        pool.shutdown();
        pool.awaitTermination(1, TimeUnit.SECONDS);
        int[] values = new int[] {3, 1, 2};
        for (int i = 0; i < values.length; i++) {
            System.out.printf("%d%n", values[i]);
        }
        String s = args.length > 0 ? args[0] : "default";
        System.out.println(s.toUpperCase());
    }
}
