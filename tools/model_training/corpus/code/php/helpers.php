<?php
function slugify($text) {
    $text = preg_replace('~[^\pL\d]+~u', '-', $text);
    $text = strtolower(trim($text, '-'));
    return empty($text) ? 'n-a' : $text;
}

$pdo = new PDO('sqlite:app.db');
$stmt = $pdo->prepare('SELECT id, title FROM posts WHERE author = :author');
$stmt->execute([':author' => $_GET['author'] ?? 'anonymous']);
$posts = $stmt->fetchAll(PDO::FETCH_ASSOC);

foreach ($posts as $post) {
    echo '<li>' . htmlspecialchars($post['title']) . '</li>' . PHP_EOL;
}

$config = [
    'debug' => true,
    'cache' => ['driver' => 'file', 'ttl' => 3600],
];

if (isset($config['cache']['ttl']) && $config['debug']) {
    echo "TTL: {$config['cache']['ttl']}\n";
}

interface Logger { public function log(string $message): void; }

final class FileLogger implements Logger {
    public function __construct(private string $path) {}
    public function log(string $message): void {
        file_put_contents($this->path, date('c') . ' ' . $message . "\n", FILE_APPEND);
    }
}
?>
